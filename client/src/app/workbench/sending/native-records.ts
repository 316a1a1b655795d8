// The records of the native sender, which the desktop program's `send_http` command and the
// local agent's `/send` both read and answer with.
import type { HeaderPair } from './records';

/** A request body as the native sender reads it. */
export type NativeBody =
  | { mode: 'none' }
  | { mode: 'text'; content: string }
  | { mode: 'form'; fields: HeaderPair[] }
  | { mode: 'multipart'; parts: NativePart[] }
  | { mode: 'binary'; data_base64: string };

export interface NativePart {
  key: string;
  value?: string;
  file_name?: string;
  data_base64?: string;
  content_type?: string | null;
}

/** The native sender's request record; the redirect limit is left at its default. */
export interface NativeRequest {
  method: string;
  url: string;
  headers: HeaderPair[];
  body: NativeBody;
  timeout_ms: number;
}

/** The native sender's response record. */
export interface NativeResponse {
  status: number;
  status_text: string;
  headers: HeaderPair[];
  content_type: string | null;
  is_text: boolean;
  body: string | null;
  body_base64: string | null;
  size: number;
  truncated: boolean;
  time_ms: number;
  final_url: string;
  remote_ip: string | null;
}
