/**
 * The active tab's builder and response, which load together with the first open tab: as one
 * module they cost one file, and the states they share with the page stay in one piece with
 * them instead of a file for each set of importers.
 */
export { BuilderComponent } from '../request-builder/builder';
export { ResponseComponent } from '../response-viewer/response';
