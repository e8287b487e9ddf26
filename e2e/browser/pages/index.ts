export { SignInScreen, ProfileScreen, type ProfileAnswers } from './SignInScreen';
export { Shell } from './Shell';
export { ProcedurePage } from './ProcedurePage';
export { VideoLinks, type PlayerFrame } from './VideoLinks';
export { openSignedIn, signInThroughTheGates, type SignedInBrowser } from './session';
