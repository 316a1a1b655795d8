import { XhrFactory } from '@angular/common';
import { provideHttpClient, withInterceptors } from '@angular/common/http';
import { TestBed } from '@angular/core/testing';
import { APP_SETTINGS } from '../settings';
import { ApiService, type ReplyPart } from './api.service';
import type { ApiFailure } from './api-types';
import { textProgressInterceptor } from './text-progress.interceptor';

// An XMLHttpRequest the test drives: what was sent, and how often the text so far was read.
class ScriptedXhr extends EventTarget {
  readonly DONE = 4;
  readyState = 1;
  status = 0;
  responseType = '';
  withCredentials = false;
  opened: [string, string] | null = null;
  headers: Record<string, string> = {};
  sent: unknown = undefined;
  aborted = false;
  textReads = 0;
  private text = '';
  get responseText(): string {
    this.textReads++;
    return this.text;
  }
  open(method: string, url: string): void {
    this.opened = [method, url];
  }
  setRequestHeader(name: string, value: string): void {
    this.headers[name] = value;
  }
  send(body: unknown): void {
    this.sent = body;
  }
  abort(): void {
    this.aborted = true;
  }
  /** The text so far, and a progress event of it. */
  arrive(text: string, total?: number): void {
    this.text = text;
    this.dispatchEvent(new ProgressEvent('progress', { loaded: text.length, total: total ?? 0, lengthComputable: total !== undefined }));
  }
  finish(status: number, text: string): void {
    [this.status, this.text, this.readyState] = [status, text, this.DONE];
    this.dispatchEvent(new ProgressEvent('load'));
  }
  fail(): void {
    this.readyState = this.DONE;
    this.dispatchEvent(new ProgressEvent('error'));
  }
}

describe('textProgressInterceptor', () => {
  let xhrs: ScriptedXhr[];
  let api: ApiService;
  // Elements of the list end at 25, 34 and 43.
  const WHOLE = '{"data":{"list":[{"id":1},{"id":2},{"id":3}]}}';

  beforeEach(() => {
    xhrs = [];
    TestBed.configureTestingModule({
      providers: [
        provideHttpClient(withInterceptors([textProgressInterceptor])),
        { provide: XhrFactory, useValue: { build: () => xhrs[xhrs.push(new ScriptedXhr()) - 1] } },
        { provide: APP_SETTINGS, useValue: { apiUrl: 'http://api.test/api', reverb: { key: '' } } },
      ],
    });
    api = TestBed.inject(ApiService);
  });

  function post() {
    const got: { parts: ReplyPart<unknown>[]; failure?: ApiFailure } = { parts: [] };
    const subscription = api.postInParts('auth_me', { depth: 3, chars: 30 }).subscribe({
      next: (part) => got.parts.push(part),
      error: (failure: ApiFailure) => (got.failure = failure),
    });
    return { got, xhr: xhrs[0], subscription };
  }

  it('sends the request as asked, and reads the text so far only for the head', () => {
    const { got, xhr } = post();
    expect([xhr.opened, xhr.sent, xhr.headers['Content-Type'], xhr.responseType]).toEqual([
      ['POST', 'http://api.test/api/auth_me'],
      '{}',
      'application/json',
      'text',
    ]);
    xhr.arrive(WHOLE.slice(0, 30));
    xhr.arrive(WHOLE.slice(0, 44));
    expect(xhr.textReads).toBe(1);
    xhr.finish(200, WHOLE);
    expect(got.parts).toEqual([
      { reply: { data: { list: [{ id: 1 }] } }, whole: false },
      { reply: JSON.parse(WHOLE), whole: true },
    ]);
  });

  it('fails with the status and text of an error reply, and with status 0 without one', () => {
    const refused = post();
    refused.xhr.finish(403, '{"message":"Not a member."}');
    expect(refused.got.failure).toEqual({ status: 403, error: { message: 'Not a member.' } });
    xhrs = [];
    const lost = post();
    lost.xhr.fail();
    expect(lost.got.failure).toEqual({ status: 0, error: null });
  });

  it('aborts a request given up before its reply, and not one that has ended', () => {
    const waiting = post();
    waiting.subscription.unsubscribe();
    expect(waiting.xhr.aborted).toBe(true);
    xhrs = [];
    const ended = post();
    ended.xhr.finish(200, WHOLE);
    ended.subscription.unsubscribe();
    expect(ended.xhr.aborted).toBe(false);
  });
});
