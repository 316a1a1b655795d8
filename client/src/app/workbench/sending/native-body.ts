// The body of a prepared request as the native sender reads it.
import { fileToBase64 } from './file-base64';
import type { NativeBody, NativePart } from './native-records';
import type { PreparedRequest } from './records';

/** The native body of a prepared one; files come from the send's part-name map. */
export async function nativeBody(body: PreparedRequest['body'], files: ReadonlyMap<string, File>): Promise<NativeBody> {
  switch (body?.mode) {
    case 'raw':
      return { mode: 'text', content: body.content ?? '' };
    case 'urlencoded':
      return { mode: 'form', fields: body.fields ?? [] };
    case 'form-data': {
      // Made and signed by the backend, boundary and all: sent byte for byte.
      if (typeof body.content_base64 === 'string') return { mode: 'binary', data_base64: body.content_base64 };
      const parts: NativePart[] = [];
      for (const part of body.parts ?? []) {
        const file = part.type === 'file' ? files.get(`file_${part.index}`) : undefined;
        parts.push(
          file
            ? { key: part.key, file_name: file.name, content_type: file.type || null, data_base64: await fileToBase64(file) }
            : { key: part.key, value: part.value },
        );
      }
      return { mode: 'multipart', parts };
    }
    case 'binary': {
      const file = files.get('binary');
      return file ? { mode: 'binary', data_base64: await fileToBase64(file) } : { mode: 'none' };
    }
    default:
      return { mode: 'none' };
  }
}
