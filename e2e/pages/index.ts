export { SignInPage } from './SignInPage';
export { ProfilePage, type ProfileEntry } from './ProfilePage';
export { ShellPage } from './ShellPage';
export { DatabaseErrorPage } from './DatabaseErrorPage';
export { NativeBox } from './NativeBox';
export { ProcedureScreen, KEY } from './ProcedureScreen';
export { FileDialog } from './FileDialog';
export { NotesScreen } from './NotesScreen';
export { SCREEN_SIZES, atSize, fitsWindow } from './windowSize';
