/** The data of a yes/no question. */
export interface ConfirmOptions {
  title: string;
  message: string;
  confirmText: string;
  danger?: boolean;
}

/** The data of a one-line text question. */
export interface PromptOptions {
  title: string;
  label: string;
  value: string;
  confirmText: string;
}
