// Draws the timer screen once and updates it from the controller's state.

import { formatClock } from './format-clock';
import { paintBackground } from './paint-background';
import type { TimerController } from './timer-controller';

type Child = Node | string;

function h<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  props: Partial<HTMLElementTagNameMap[K]> & { class?: string } = {},
  ...children: Child[]
): HTMLElementTagNameMap[K] {
  const { class: className, ...rest } = props;
  const el = Object.assign(document.createElement(tag), rest);
  if (className) el.className = className;
  el.append(...children);
  return el;
}

/** Empty or non-numeric text reads as 0. */
const fieldNumber = (input: HTMLInputElement) => Number(input.value) || 0;

function numberField(read: () => number, write: (value: number) => void, limits: Partial<HTMLInputElement> = {}) {
  const input = h('input', { type: 'number', ...limits });
  input.addEventListener('input', () => write(fieldNumber(input)));
  const show = () => {
    // Leave what the user is typing alone unless it no longer reads as the value ("", "abc").
    if (input.value === '' || Number(input.value) !== read()) input.value = String(read());
  };
  return { input, show };
}

export function mountTimerScreen(root: HTMLElement, timer: TimerController): void {
  const work = numberField(
    () => timer.work,
    (v) => timer.setWork(v),
  );
  const breakTime = numberField(
    () => timer.breakTime,
    (v) => timer.setBreakTime(v),
  );
  const sessions = numberField(
    () => timer.sessions,
    (v) => timer.setSessions(v),
    { min: '1', max: '8' },
  );
  const fields = [work, breakTime, sessions];

  const label = h('span', { class: 'clock-label' });
  const clock = h('div', { class: 'clock-time' });
  const counter = h('div', { class: 'clock-sessions' });
  const startButton = h('button', { class: 'start', onclick: () => void timer.start() });
  const pauseButton = h('button', { class: 'pause', onclick: () => void timer.pause() }, 'Pause');
  const resumeButton = h('button', { class: 'resume', onclick: () => void timer.resume() }, 'Resume');
  const stopButton = h('button', { class: 'stop', onclick: () => void timer.stop() }, 'Stop');
  const volumeLabel = h('label');
  const slider = h('input', { type: 'range', min: '0', max: '1', step: '0.01' });
  slider.addEventListener('input', () => timer.setVolume(Number(slider.value)));

  const row = (name: string, field: HTMLInputElement) => h('label', {}, h('span', {}, name), field);

  const screen = h(
    'div',
    { class: 'screen' },
    h('div', { class: 'overlay' }),
    h('div', { class: 'title-card' }, h('h2', {}, '🍅 Talvo Pomodoro'), h('h3', {}, '❄️☃️Winter Edition')),
    h('div', { class: 'clock' }, label, clock, counter),
    h(
      'div',
      { class: 'settings' },
      row(' Work', work.input),
      row(' Break', breakTime.input),
      row(' Sessions', sessions.input),
    ),
    h('div', { class: 'buttons' }, startButton, pauseButton, resumeButton, stopButton),
    h('div', { class: 'volume' }, volumeLabel, h('br'), slider),
    h(
      'div',
      { class: 'footer' },
      h('div', {}, '❤️ by Aster'),
      h('div', {}, 'Halvex Technology Incorporation'),
      h('div', { class: 'footer-rule' }),
    ),
  );
  screen.setAttribute('data-drag-region', 'true');
  paintBackground(screen);

  let counterShown: boolean | null = null;

  const update = () => {
    label.textContent = timer.textToShow;
    clock.textContent = timer.remaining === null ? '00:00' : formatClock(timer.remaining);
    const showCounter = timer.running || timer.isEnd;
    if (showCounter) {
      counter.replaceChildren(
        h('span', {}, String(timer.currentSession)),
        h('span', {}, '/'),
        h('span', {}, String(timer.totalSessions)),
      );
    } else if (counterShown !== false) {
      counter.replaceChildren();
    }
    counterShown = showCounter;
    startButton.textContent = timer.isEnd ? 'Restart' : 'Start';
    pauseButton.disabled = !timer.running || timer.paused;
    resumeButton.disabled = !timer.paused;
    for (const field of fields) {
      field.input.disabled = timer.running;
      field.show();
    }
    slider.value = String(timer.volume);
    volumeLabel.textContent = `🔊 Volume: ${Math.round(timer.volume * 100)}%`;
  };

  timer.onChange = update;
  update();
  root.replaceChildren(screen);
}
