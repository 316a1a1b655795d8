import type { AppSettings } from './app-settings';

export const appSettings: AppSettings = {
  production: true,
  apiUrl: 'https://api.velmora.app/api',
  turnstileSiteKey: '0x4AAAAAAA00000000000000',
  captchaScriptUrl: 'https://challenges.cloudflare.com/turnstile/v0/api.js?render=explicit',
  siteUrl: 'https://velmora.app',
  docsUrl: 'https://velmora.app',
  reverb: {
    key: '5e1f0c2a9b7d4e3f8a6c1b0d2e4f6a8c',
    host: 'ws.velmora.app',
    port: 443,
    scheme: 'https',
  },
};
