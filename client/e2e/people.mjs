// People and teams for the browser tests that start inside a workspace: accounts made, verified
// and signed in through the backend's own actions (the pages that do it by hand have their
// own tests), a team workspace with members in chosen roles, and a browser page that opens
// signed in as one of them.
const API = 'http://127.0.0.1:8000/api';
const ORIGIN = 'http://127.0.0.1:8000';
export const PASSWORD = 'analytical1';

/** Posts an action as `token` (none: signed out); throws with the backend's message on failure. */
export async function post(action, body = {}, token = null) {
  const headers = { 'Content-Type': 'application/json', Accept: 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const reply = await fetch(`${API}/${action}`, { method: 'POST', headers, body: JSON.stringify(body) });
  const text = await reply.text();
  const json = text ? JSON.parse(text) : {};
  if (!reply.ok)
    throw Object.assign(new Error(`${action} answered ${reply.status}: ${json.message ?? text}`), { status: reply.status, body: json });
  return json;
}

async function captchaPass() {
  const reply = await fetch(`${ORIGIN}/captcha/token`, { method: 'POST' });
  return (await reply.json()).token;
}

/** Registers, verifies and signs in `person` ({name, email}); answers {token, user}. */
export async function newPerson(stack, person) {
  await post('auth_register', {
    name: person.name,
    email: person.email,
    password: PASSWORD,
    password_confirmation: PASSWORD,
    website: '',
    turnstile_token: await captchaPass(),
  });
  const link = new URL(await stack.mailLink(person.email, 'verify-email'));
  const q = link.searchParams;
  await post('auth_verify_email', { id: q.get('id'), hash: q.get('hash'), expires: q.get('expires'), signature: q.get('signature') });
  const { data } = await post('auth_login', { email: person.email, password: PASSWORD });
  return data;
}

/** A team workspace of `owner` with each member ({session, role}) invited and joined; answers its id. */
export async function newTeam(stack, owner, name, members) {
  const { data } = await post('workspace_store', { name, description: '' }, owner.token);
  for (const { session, role } of members) {
    await post('workspace_invite_store', { workspace_id: data.id, emails: session.user.email, role }, owner.token);
    const link = await stack.mailLink(session.user.email, 'invite');
    await post('workspace_invite_accept', { token: link.split('/invite/')[1] }, session.token);
  }
  return data.id;
}

/** Makes the browser context's pages signed in as `session` from their next load. */
export async function signInAs(stack, context, session) {
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(`${stack.clientOrigin}/login`);
  await page.evaluate(({ token, user }) => {
    localStorage.clear();
    localStorage.setItem('vl_token', token);
    localStorage.setItem('vl_user', JSON.stringify(user));
  }, session);
  return page;
}
