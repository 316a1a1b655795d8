import { defaultAuth } from './auth';
import { BODY_MODES, HTTP_METHODS, RAW_LANGUAGES, emptyRow, newRequest } from './request';

describe('newRequest', () => {
  it('makes a GET request with every default, keys in record order', () => {
    const r = newRequest();
    expect(Object.keys(r)).toEqual(['method', 'url', 'params', 'headers', 'auth', 'body', 'scripts']);
    expect(r).toEqual({
      method: 'GET',
      url: '',
      params: [],
      headers: [],
      auth: defaultAuth('inherit'),
      body: { mode: 'none', raw: '', language: 'json', formData: [], urlencoded: [], graphql: { query: '', variables: '' } },
      scripts: { pre: '', test: '' },
    });
  });

  it('differs only in the method when one is given, and shares nothing between calls', () => {
    const post = newRequest('POST');
    expect({ ...post, method: 'GET' }).toEqual(newRequest());
    post.params.push(emptyRow());
    post.body.graphql.query = 'q';
    post.auth.signature.outputs.length = 0;
    expect(newRequest('POST')).toEqual({ ...newRequest(), method: 'POST' });
  });
});

describe('request tables', () => {
  it('fixes methods, body modes and raw languages in the builder order', () => {
    expect(HTTP_METHODS).toEqual(['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS']);
    expect(BODY_MODES.map((m) => `${m.mode}:${m.label}`)).toEqual([
      'none:none',
      'form-data:form-data',
      'urlencoded:x-www-form-urlencoded',
      'raw:raw',
      'binary:binary',
      'graphql:GraphQL',
    ]);
    expect(RAW_LANGUAGES.map((l) => `${l.language}:${l.label}:${l.contentType}`)).toEqual([
      'json:JSON:application/json',
      'text:Text:text/plain',
      'xml:XML:application/xml',
      'html:HTML:text/html',
      'javascript:JavaScript:application/javascript',
    ]);
  });

  it('makes empty rows, typed text for form-data tables', () => {
    expect(emptyRow()).toEqual({ key: '', value: '', description: '', enabled: true });
    expect(emptyRow(true)).toEqual({ key: '', value: '', description: '', enabled: true, type: 'text' });
  });
});
