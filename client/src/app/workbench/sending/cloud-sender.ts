/**
 * Sends one request from the backend (`request_send`): as JSON, or, when files go with it, as
 * a multipart form whose first part "payload" holds the JSON and whose other parts are the
 * files under their part names (`file_<row index>`, `binary`) with their own file names.
 * Nothing starts before the result is subscribed to; unsubscribing abandons the call.
 */
import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import { sendPayload } from './local-sender';
import type { SendInput, SendResult } from './records';

/** The multipart form of a send with files. */
export function sendForm(input: SendInput): FormData {
  const form = new FormData();
  form.append('payload', JSON.stringify(sendPayload(input)));
  for (const [part, file] of input.files) form.append(part, file, file.name);
  return form;
}

@Injectable({ providedIn: 'root' })
export class CloudSenderService {
  private readonly api = inject(ApiService);

  send(input: SendInput): Observable<SendResult> {
    if (input.files.size === 0) return this.api.post('request_send', sendPayload(input));
    return this.api.postForm('request_send', sendForm(input));
  }
}
