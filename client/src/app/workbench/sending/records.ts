// The records of one send, whatever route it takes: what every sender is given
// (`SendInput`), what every sender delivers (a reply envelope whose `data` is a
// `SendOutcome`, the same record the backend, the local sender and a reopened history entry
// give), and what the workbench keeps per open tab about its last send (`TabRun`
// with the `ScriptReport` of the scripts that ran).
import type { Action } from '../../core/api/api-actions';
import type { ApiReply } from '../../core/api/api-types';
import type { RequestAuth } from '../../core/model/auth';
import type { ClientRequest } from '../../core/model/request';
import type { ScriptError, ScriptLog, TestResult } from '../../../script-protocol';

/** What every sender takes for one send. */
export interface SendInput {
  workspaceId: number;
  /** The saved request's id; null for an unsaved tab. */
  itemId: number | null;
  /** The draft with the pre-request scripts' changes applied. */
  request: ClientRequest;
  /** Chosen files by part name: `file_<row index>` for form-data rows, `binary` for a binary body. */
  files: ReadonlyMap<string, File>;
  /** The send's local values (set by scripts); empty when none. */
  variables: Record<string, string>;
  environmentId: number | null;
}

export interface HeaderPair {
  key: string;
  value: string;
}

export interface SendError {
  /** "local_send_failed", "unresolved_variables", "auth_error", "blocked_network", ... */
  code: string;
  message: string;
}

/** What went out, as the backend reports it. */
export interface SentRequest {
  method: string;
  url: string;
  headers: HeaderPair[];
  body: string | null;
}

export interface SendUsage {
  today: number;
  /** Null for no daily limit. */
  limit: number | null;
}

export interface SendCookie {
  name: string;
  value: string;
  path: string;
  expires: string | null;
  http_only: boolean;
  secure: boolean;
  same_site: string | null;
}

export interface SendTimings {
  dns_ms: number;
  connect_ms: number;
  tls_ms: number;
  ttfb_ms: number;
}

export interface SendResponse {
  status: number;
  status_text: string;
  headers: HeaderPair[];
  cookies: SendCookie[];
  content_type: string | null;
  is_text: boolean;
  body: string | null;
  body_base64: string | null;
  /** Bytes, shown in the status line. */
  size: number;
  /** Bytes of the body, shown for a body that is not text. */
  body_size: number;
  truncated: boolean;
  time_ms: number;
  timings: SendTimings;
  remote_ip: string | null;
  final_url: string;
  redirects: unknown[];
}

/** The result of one send. An error with no response is a normal outcome, not a failed call. */
export interface SendOutcome {
  response: SendResponse | null;
  error: SendError | null;
  sent: SentRequest;
  /** 0 when nothing was stored in history. */
  history_id: number;
  usage: SendUsage;
  /** Why a send that went out could not be kept in history; absent when it was, or when nothing was to be kept. */
  history_error?: string;
}

/** What every route delivers. */
export type SendResult = ApiReply<SendOutcome>;

/** What the scripts of one send reported, for the response viewer's Tests and console. */
export interface ScriptReport {
  tests: TestResult[];
  logs: ScriptLog[];
  errors: ScriptError[];
}

/** A tab's last send, as the tab runs' `runs` map holds it. */
export interface TabRun {
  sending: boolean;
  outcome: SendOutcome | null;
  /** Present when the item has scripts. */
  scripts?: ScriptReport | null;
  /** True only for a run made from a history entry. */
  fromHistory?: boolean;
}

/** The label of log lines that the client adds itself. */
export const CLIENT_LOG_LABEL = 'Velmora';

export function emptyScriptReport(): ScriptReport {
  return { tests: [], logs: [], errors: [] };
}

/** A log line the client adds to a report itself (saving variables, for example). */
export function clientLog(level: ScriptLog['level'], text: string): ScriptLog {
  return { level, text, script: CLIENT_LOG_LABEL };
}

/** A prepared form-data part: `index` is the row's place in the request's whole form-data list. */
export interface PreparedPart {
  key: string;
  value: string;
  type: 'text' | 'file';
  index: number;
}

/**
 * The prepared body by mode: `content` for "raw", `fields` for "urlencoded", `parts` for
 * "form-data", and with them `content_base64` when the backend made the form's bytes itself
 * (the prepare had its files): those bytes go out as they are, under the headers' boundary.
 */
export interface PreparedBody {
  mode: string;
  content?: string;
  fields?: HeaderPair[];
  parts?: PreparedPart[];
  content_base64?: string;
}

/** The backend's concrete form of a request: every variable and the authorisation resolved. */
export interface PreparedRequest {
  method: string;
  url: string;
  headers: HeaderPair[];
  body: PreparedBody;
  /** Secret values are hidden from this user (a mask stands in their place). */
  masked: boolean;
  /** Set for an authorisation only the backend sends (Digest, NTLM). */
  curl_auth?: string | null;
  unresolved: string[];
  auth_error?: string | null;
  /** Named steps of the signing, for the editor's preview; never a secret. */
  auth_debug?: Record<string, unknown>;
  /**
   * The values made once for this prepare (time, dynamic variables, nonce); handed back with
   * the history entry so that it records what really went out.
   */
  send_values?: unknown;
}

/** What the backend's send and prepare actions read of one send. */
export interface SendPayload {
  workspace_id: number;
  item_id: number | null;
  request: ClientRequest;
  variables: Record<string, string>;
  environment_id: number | null;
}

/** The response of a local send as history stores it: base64 bodies are not kept. */
export interface StoredResponse {
  status: number;
  status_text: string;
  headers: HeaderPair[];
  body: string | null;
  is_text: boolean;
  size: number;
  time_ms: number;
  final_url: string;
  content_type: string | null;
}

export interface HistoryStoreBody extends SendPayload {
  via: 'desktop' | 'agent';
  response: StoredResponse | null;
  error: { message: string } | null;
  send_values?: unknown;
}

export interface TokenReply {
  access_token?: string;
  /** Seconds. */
  expires_in?: number;
}

declare module '../../core/api/api-actions' {
  interface ApiActions {
    request_prepare: Action<SendPayload, PreparedRequest>;
    request_send: Action<SendPayload, SendOutcome>;
    request_history_store: Action<HistoryStoreBody, { sent: SentRequest; history_id: number; usage: SendUsage }>;
    request_oauth2_token: Action<
      { workspace_id: number; environment_id: number | null; auth: { oauth2: RequestAuth['oauth2'] } },
      TokenReply | null
    >;
  }
}
