export * from './process';
export { wdRequest, WebDriverSession, WebDriverError, type WindowRect } from './webdriver';
export { windowsOfHome, describeWindow, windowIcon, requestClose, screenPicture, typeKeys, windowText, type XWindow } from './x11';
export { installStubOpener, type StubOpener } from './system';
export { SelvaneApp, MainWindow, type InvokeOutcome, type LaunchOptions } from './app';
export { pointerGesture, keyChord, keyStream, type PointerStep } from './webdriver';
export { LIBRARY_SURGEONS, signUp, signUpWithLibrary, sqlRows, sqlText } from './account';
