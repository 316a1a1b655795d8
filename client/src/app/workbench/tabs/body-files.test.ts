import { newRequest } from '../../core/model/request';
import { detail, opened } from '../../../testing/states-under-test';

describe('BodyFiles', () => {
  it("a scratch tab kept as a new request takes its files to the request's id, and leaves the other tabs' alone", () => {
    const { tabs, files, api, openItem } = opened();
    openItem(1);
    const id = tabs.newScratch(newRequest('POST'), 'Upload');
    const file = new File(['a'], 'a.txt');
    files.setFile(id, 'file_0', file);
    files.setFile(1, 'binary', new File(['b'], 'b.bin'));
    tabs.saveAs(id, { collectionId: 1, parentId: null, name: 'Upload' });
    api.answer('collection_item_store', detail(9, { name: 'Upload', method: 'POST' }));
    expect([...files.files().keys()]).toEqual(['9:file_0', '1:binary']);
    expect([files.tabFiles(9).get('file_0'), files.tabFiles(id).size]).toEqual([file, 0]);
  });
});
