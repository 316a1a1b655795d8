import { TestBed } from '@angular/core/testing';
import { of } from 'rxjs';
import { ApiService } from '../../core/api/api.service';
import { newRequest } from '../../core/model/request';
import { SigningService } from './signing.service';

describe('SigningService', () => {
  it('prepares the preview from the payload a send of the same request would carry, without local values', () => {
    const posted: [string, unknown][] = [];
    TestBed.configureTestingModule({
      providers: [{ provide: ApiService, useValue: { post: (action: string, body: unknown) => (posted.push([action, body]), of({})) } }],
    });
    const request = newRequest();
    TestBed.inject(SigningService).preview(4, 9, 2, request).subscribe();
    expect(posted).toEqual([['request_prepare', { workspace_id: 4, item_id: 9, environment_id: 2, request, variables: {} }]]);
  });
});
