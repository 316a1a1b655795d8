/** The body of every successful action. */
export interface ApiReply<T = unknown> {
  data: T;
  message?: string;
}

/** The JSON body the backend sends with a failure; every field is optional. */
export interface ApiErrorBody {
  message?: string;
  errors?: Record<string, string[] | string>;
  code?: string;
  captcha_required?: boolean;
  data?: unknown;
}

/** What a failed call delivers: `status` 0 when no reply arrived. */
export interface ApiFailure {
  status: number;
  error: ApiErrorBody | string | null;
}
