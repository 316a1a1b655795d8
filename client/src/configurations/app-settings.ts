/** The client's settings, fixed when the client is built (`local` or `production`). */
export interface AppSettings {
  production: boolean;
  /** Backend API base URL, no trailing slash; actions go to `<apiUrl>/<action>`. */
  apiUrl: string;
  turnstileSiteKey: string;
  /** The captcha service's explicit-render page script. */
  captchaScriptUrl: string;
  /** The public web site; signed-out pages link its /terms, /privacy and /help. */
  siteUrl: string;
  /** Origin of published documentation links; empty means the client's own origin. */
  docsUrl: string;
  reverb: { key: string; host: string; port: number; scheme: 'http' | 'https' };
}
