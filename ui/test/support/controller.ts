// A controller on stand-in bridge and audio, subscribed as the page does it.

import { Sounds } from '../../src/sounds';
import { TimerController } from '../../src/timer-controller';
import { FakeAudioFactory, FakeBridge, settle } from './fakes';

export async function setupController() {
  const bridge = new FakeBridge();
  const audio = new FakeAudioFactory();
  const timer = new TimerController(bridge, new Sounds(audio.create));
  timer.subscribe();
  await settle();
  const phase = (name: string) => bridge.emit('phase', name);
  return { bridge, audio, timer, phase };
}
