/**
 * The openers of the workbench's dialogs, each beside the part that offers its dialogs: the
 * tree's, the environments', the builder's. A dialog's code loads with its first opening, so
 * the workbench page carries none of it; the workbench component provides them beside its
 * states and ends them with itself.
 */
import { LazyDialogs } from '../../core/dialog/lazy-dialogs';
import { TreeDialogs } from '../collections-tree/tree-dialogs';
import { EnvironmentDialogs } from '../environments/open-environments';
import { BuilderDialogs } from '../request-builder/builder-dialogs';

export const WORKBENCH_DIALOGS = [LazyDialogs, TreeDialogs, EnvironmentDialogs, BuilderDialogs];
