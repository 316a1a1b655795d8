import type { ItemDetail } from '../collections-tree/collection-types';
import { ItemDetails } from './item-details';

/** A loader whose loads wait until the test settles them. */
function loader() {
  const started: number[] = [];
  const settle = new Map<number, { ok: () => void; fail: () => void }>();
  const load = (id: number) =>
    new Promise<ItemDetail>((resolve, reject) => {
      started.push(id);
      settle.set(id, { ok: () => resolve({ id } as ItemDetail), fail: () => reject({ status: 404, error: null }) });
    });
  return { started, settle, load };
}

describe('the item details of a run', () => {
  it('loads ahead in run order, four at a time, once per item', async () => {
    const { started, settle, load } = loader();
    const details = new ItemDetails(load);
    const ahead = details.loadAhead([1, 2, 3, 1, 4, 5, 6], () => true);
    expect(started).toEqual([1, 2, 3, 4]);
    const first = details.get(1);
    settle.get(1)!.ok();
    expect((await first).id).toBe(1);
    await vi.waitFor(() => expect(started).toEqual([1, 2, 3, 4, 5]));
    for (const id of [2, 3, 4, 5]) settle.get(id)!.ok();
    await vi.waitFor(() => expect(started).toEqual([1, 2, 3, 4, 5, 6]));
    settle.get(6)!.ok();
    await ahead;
    await details.get(6);
    expect(started).toEqual([1, 2, 3, 4, 5, 6]);
  });

  it('forgets a failed load, so the next ask loads again', async () => {
    const { started, settle, load } = loader();
    const details = new ItemDetails(load);
    const first = details.get(9);
    settle.get(9)!.fail();
    await expect(first).rejects.toEqual({ status: 404, error: null });
    const again = details.get(9);
    expect(started).toEqual([9, 9]);
    settle.get(9)!.ok();
    expect((await again).id).toBe(9);
  });

  it('stops loading ahead once the run no longer wants it', async () => {
    const { started, settle, load } = loader();
    let wanted = true;
    const details = new ItemDetails(load);
    const ahead = details.loadAhead([1, 2, 3, 4, 5, 6, 7, 8], () => wanted);
    wanted = false;
    for (const id of [1, 2, 3, 4]) settle.get(id)!.fail();
    await ahead;
    expect(started).toEqual([1, 2, 3, 4]);
  });
});
