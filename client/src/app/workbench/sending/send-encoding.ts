/**
 * The two encodings of a send that the backend's send and prepare actions read: the JSON
 * payload, and, when files go with it, a multipart form whose first part "payload" holds the
 * JSON and whose other parts are the files under their part names (`file_<row index>`,
 * `binary`) with their own file names. The cloud sender, the local sender's prepare step and
 * the signing preview all write these, so a request reads the same to the backend whichever
 * of them sent it.
 */
import type { SendInput, SendPayload } from './records';

export function sendPayload(input: Omit<SendInput, 'files'>): SendPayload {
  return {
    workspace_id: input.workspaceId,
    item_id: input.itemId,
    request: input.request,
    variables: input.variables ?? {},
    environment_id: input.environmentId ?? null,
  };
}

/** The multipart form of a send with files. */
export function sendForm(input: SendInput): FormData {
  const form = new FormData();
  form.append('payload', JSON.stringify(sendPayload(input)));
  for (const [part, file] of input.files) form.append(part, file, file.name);
  return form;
}
