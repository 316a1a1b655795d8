/**
 * An editor document made from runs of its lines. `Text.of` keeps a long document as a tree
 * whose leaves hold at most `RUN_LINES` lines: handed a list of every line, it goes over the
 * list once more only to cut it into leaves. Made as runs of that size from the start (each run
 * one leaf, by `Text.of`), the document is joined from them directly, and no list of every line
 * is made at all.
 */
import { Text } from '@codemirror/state';

/** The most lines `Text.of` keeps in one leaf: a run of this many lines is one leaf. */
export const RUN_LINES = 32;

// Of the document's classes the library exports only `Text`. The node class that joins leaves
// into a balanced tree is the class of any document longer than one leaf, and its static `from`
// is what `Text.of` joins its own leaves with. The tests hold the result to what `Text.of` makes
// of the same lines, so an update of the library that changes this shows there.
const Node = Text.of(new Array<string>(RUN_LINES + 1).fill('')).constructor as unknown as {
  from(children: Text[]): Text;
};

/** The document whose lines are those of `runs`, in order (at least one run). */
export function docOfRuns(runs: Text[]): Text {
  return runs.length === 1 ? runs[0] : Node.from(runs);
}
