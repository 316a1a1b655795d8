import type { User } from '../session/user';

/**
 * The map of every backend action the client posts: its name, the fields of its body and
 * the `data` of its reply. `ApiService.post` takes only names of this map and the body
 * its entry names, so a misspelt action, a missing, extra or mistyped field, and a reply
 * read as the wrong shape are compile errors.
 *
 * Core declares the session's actions here. Each feature adds the actions it owns, next
 * to the records they carry, by declaration merging, so that core never imports a feature
 * while one map still covers every action:
 *
 *     declare module '../core/api/api-actions' {
 *       interface ApiActions {
 *         workspace_data: Action<{ id: number }, WorkspaceDetail>;
 *       }
 *     }
 *
 * Whatever posts an action imports the file that declares it (for its records), so the
 * entry is always part of the compilation that checks the call.
 */
export interface ApiActions {
  auth_login: Action<{ email: string; password: string; turnstile_token?: string }, { token: string; user: User }>;
  auth_me: Action<NoFields, User>;
  auth_logout: Action<NoFields, unknown>;
}

/** One action: the body it is posted with, and the `data` of its successful reply. */
export interface Action<Body extends object, Reply> {
  body: Body;
  reply: Reply;
}

/** The body of an action without fields; it is sent as "{}". */
export type NoFields = Record<string, never>;

export type ActionName = keyof ApiActions;
export type ActionBody<A extends ActionName> = ApiActions[A]['body'];
export type ActionReply<A extends ActionName> = ApiActions[A]['reply'];

/** `post`'s body argument: optional exactly when the action has no required field. */
export type ActionBodyArgs<A extends ActionName> =
  Record<never, never> extends ActionBody<A> ? [body?: ActionBody<A>] : [body: ActionBody<A>];
