import { createRoot } from 'react-dom/client';
import { AppShell } from './shell/AppShell';
import { beginStartupLoads, firstFrameReady } from './shell/startupLoads';
import './index.css';

// The overview usually answers within a few milliseconds: the first frame
// waits that long for it (never longer than this) so that it already shows
// the figures instead of an empty shell.
const FIRST_FRAME_WAIT_MS = 250;

// Marks of the start-up's steps (the script running, the first render
// begun), which the start-up benchmark reads to say where the time goes.
performance.mark('zov:script');
const startup = beginStartupLoads();
const root = createRoot(document.getElementById('root')!);
void firstFrameReady(startup, FIRST_FRAME_WAIT_MS).then(() => {
  performance.mark('zov:render');
  root.render(<AppShell startup={startup} />);
});
