export * from './process';
export { wdRequest, WebDriverSession, WebDriverError, type WindowRect } from './webdriver';
export { windowsOfHome, describeWindow, type XWindow } from './x11';
export { SelvaneApp, MainWindow, type InvokeOutcome, type LaunchOptions } from './app';
