import { InjectionToken } from '@angular/core';
import Pusher, { type Options } from 'pusher-js';

/** Opens a broadcast connection; replaced in tests by a fake that speaks no protocol. */
export type PusherFactory = (key: string, options: Options) => Pusher;

export const PUSHER_FACTORY = new InjectionToken<PusherFactory>('PUSHER_FACTORY', {
  providedIn: 'root',
  factory: () => (key, options) => new Pusher(key, options),
});
