import './style.css';
import './fireplace-layers.css';
import { windowBridge } from './bridge';
import { blobSoundFiles } from './sound-files';
import { Sounds } from './sounds';
import { TimerController } from './timer-controller';
import { mountTimerScreen } from './timer-screen';

const files = blobSoundFiles();
const timer = new TimerController(windowBridge(), new Sounds(files.createAudio));
mountTimerScreen(document.getElementById('root')!, timer);
timer.subscribe();

// Fetch the chimes once the first frame is on screen (a timeout queued from
// an animation frame runs after that frame is painted), well before the first
// phase needs them.
requestAnimationFrame(() => setTimeout(files.preload));
