/** The captcha service's page object, as its explicit-render script defines it. */
export interface TurnstileApi {
  render(element: HTMLElement, options: TurnstileOptions): string;
  reset(widgetId: string): void;
  remove(widgetId: string): void;
}

export interface TurnstileOptions {
  sitekey: string;
  theme: 'light' | 'dark';
  callback: (token: string) => void;
  'expired-callback': () => void;
  'error-callback': () => void;
}

declare global {
  interface Window {
    turnstile?: TurnstileApi;
  }
}

// One load shared by every widget; forgotten when it fails so that the next widget retries.
let pending: Promise<void> | null = null;

/** Loads the captcha service's script once; later widgets reuse it. */
export function loadCaptchaScript(url: string): Promise<void> {
  if (window.turnstile) return Promise.resolve();
  if (pending) return pending;
  pending = new Promise<void>((resolve, reject) => {
    const script = document.createElement('script');
    script.src = url;
    script.async = true;
    const fail = () => {
      pending = null;
      script.remove();
      reject(new Error('Turnstile failed to load'));
    };
    // A script that loads without defining the service's object failed as well; after a
    // good load the object itself marks the script as loaded.
    script.onload = () => {
      if (!window.turnstile) return fail();
      pending = null;
      resolve();
    };
    script.onerror = fail;
    document.head.appendChild(script);
  });
  return pending;
}
