// Apart from the form validators: the sign-in page checks the shape without the forms library.
const LOCAL_RUN = "[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+";
const LABEL = '[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?';
const EMAIL_SHAPE = new RegExp(`^${LOCAL_RUN}(?:\\.${LOCAL_RUN})*@${LABEL}(?:\\.${LABEL})*$`);

/** True for an address in e-mail shape; no top-level domain needed, nothing trimmed. */
export function isEmailShape(value: string): boolean {
  if (value.length > 254) return false;
  const at = value.indexOf('@');
  return at >= 0 && at <= 64 && EMAIL_SHAPE.test(value);
}
