/**
 * The sidebar's History and Environments panes, which load together when the first of them is
 * shown: as one module they cost one file, and the states they share with the page stay in
 * one piece instead of a file for each set of importers.
 */
export { EnvListComponent } from '../environments/env-list';
export { HistoryComponent } from '../history/history';
