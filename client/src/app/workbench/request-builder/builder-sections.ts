/**
 * The builder's sections that load when one of them is first shown, in one piece: they share
 * the code editor, and as one module they cost one file, not four with the pieces between them.
 */
export { AuthEditorComponent } from '../auth-editor/auth-editor';
export { ScriptEditorComponent } from '../script-editor/script-editor';
export { BuilderBodyComponent } from './builder-body';
export { BuilderDocsComponent } from './builder-docs';
