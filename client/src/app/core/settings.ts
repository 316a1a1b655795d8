import { InjectionToken } from '@angular/core';
import type { AppSettings } from '../../configurations/app-settings';
import { appSettings } from '../../configurations/settings';

/** The build's `appSettings`, injectable so that tests can vary them. */
export const APP_SETTINGS = new InjectionToken<AppSettings>('APP_SETTINGS', {
  providedIn: 'root',
  factory: () => appSettings,
});
