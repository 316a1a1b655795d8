/**
 * Sends one request from the backend (`request_send`): as JSON, or, when files go with it, as
 * the multipart form of `send-encoding.ts`. Nothing starts before the result is subscribed
 * to; unsubscribing abandons the call.
 */
import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import type { SendInput, SendResult } from './records';
import { sendForm, sendPayload } from './send-encoding';

@Injectable({ providedIn: 'root' })
export class CloudSenderService {
  private readonly api = inject(ApiService);

  send(input: SendInput): Observable<SendResult> {
    if (input.files.size === 0) return this.api.post('request_send', sendPayload(input));
    return this.api.postForm('request_send', sendForm(input));
  }
}
