import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import type { ApiReply } from '../../core/api/api-types';
import type { RequestAuth } from '../../core/model/auth';
import type { ClientRequest } from '../../core/model/request';
import type { PreparedRequest, TokenReply } from '../sending/records';
import { sendPayload } from '../sending/send-encoding';

/** The token answer's envelope also says whether the endpoint gave a token. */
export type TokenAnswer = ApiReply<TokenReply | null> & { status?: boolean };

/**
 * The authorisation editor's backend actions: the OAuth 2.0 token fetch and the signing
 * preview, which prepares the request without sending it. Each posts one action when
 * subscribed to and hands the answer on unchanged.
 */
@Injectable({ providedIn: 'root' })
export class SigningService {
  private readonly api = inject(ApiService);

  token(workspaceId: number, environmentId: number | null, oauth2: RequestAuth['oauth2']): Observable<TokenAnswer> {
    return this.api.post('request_oauth2_token', { workspace_id: workspaceId, environment_id: environmentId, auth: { oauth2 } });
  }

  preview(
    workspaceId: number,
    itemId: number | null,
    environmentId: number | null,
    request: ClientRequest,
  ): Observable<ApiReply<PreparedRequest>> {
    return this.api.post('request_prepare', sendPayload({ workspaceId, itemId, environmentId, request, variables: {} }));
  }
}
