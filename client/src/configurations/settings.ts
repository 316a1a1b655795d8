import type { AppSettings } from './app-settings';

// The local build: the backend, broadcast and captcha stand-ins on this machine.
export const appSettings: AppSettings = {
  production: false,
  apiUrl: 'http://127.0.0.1:8000/api',
  turnstileSiteKey: '0xLOCALVELMORA0000000000',
  captchaScriptUrl: 'http://127.0.0.1:8000/captcha/api.js?render=explicit',
  siteUrl: 'http://127.0.0.1:8000',
  docsUrl: '',
  reverb: {
    key: '5e1f0c2a9b7d4e3f8a6c1b0d2e4f6a8c',
    host: '127.0.0.1',
    port: 8080,
    scheme: 'http',
  },
};
