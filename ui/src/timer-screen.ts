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

/**
 * A number field, told to assistive technology as a spin button with its
 * value and limits: its own text role would read the value as part of its name.
 */
function numberField(
  name: string,
  read: () => number,
  write: (value: number) => void,
  limits?: { min: number; max: number },
) {
  const input = h('input', { type: 'number', role: 'spinbutton', ariaLabel: name });
  if (limits) {
    const [min, max] = [String(limits.min), String(limits.max)];
    Object.assign(input, { min, max, ariaValueMin: min, ariaValueMax: max });
  }
  input.addEventListener('input', () => write(fieldNumber(input)));
  const show = () => {
    // Leave what the user is typing alone unless it no longer reads as the value ("", "abc").
    if (input.value === '' || Number(input.value) !== read()) input.value = String(read());
    setAttribute(input, 'aria-valuenow', String(read()));
  };
  return { input, show };
}

/**
 * A text node whose data is changed in place: the element, and what
 * assistive technology holds of it, stays the same object from tick to tick.
 */
function textSlot(el: HTMLElement): (text: string) => void {
  const node = el.appendChild(document.createTextNode(''));
  return (text) => {
    if (node.data !== text) node.data = text;
  };
}

/** Sets or removes an attribute only where its value changes: a tick leaves the others alone. */
function setAttribute(el: Element, name: string, value: string | null): void {
  if (el.getAttribute(name) === value) return;
  if (value === null) el.removeAttribute(name);
  else el.setAttribute(name, value);
}

// Announcements that stay in the live region, so that one a screen reader
// has not read yet (a session and its first phase arrive together) is not
// taken away under it.
const keptAnnouncements = 4;

export function mountTimerScreen(root: HTMLElement, timer: TimerController): void {
  const work = numberField(
    'Work minutes',
    () => timer.work,
    (v) => timer.setWork(v),
  );
  const breakTime = numberField(
    'Break minutes',
    () => timer.breakTime,
    (v) => timer.setBreakTime(v),
  );
  const sessions = numberField(
    'Sessions',
    () => timer.sessions,
    (v) => timer.setSessions(v),
    { min: 1, max: 8 },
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
  const slider = h('input', { type: 'range', min: '0', max: '1', step: '0.01', ariaLabel: 'Volume' });
  slider.addEventListener('input', () => timer.setVolume(Number(slider.value)));
  const announcer = h('div', { class: 'announcer', ariaLive: 'polite' });

  const currentSpan = h('span');
  const totalSpan = h('span');
  const counterParts = [currentSpan, h('span', {}, '/'), totalSpan];
  const setLabel = textSlot(label);
  const setClock = textSlot(clock);
  const setCurrent = textSlot(currentSpan);
  const setTotal = textSlot(totalSpan);
  const setStartCaption = textSlot(startButton);
  const setVolumeLabel = textSlot(volumeLabel);

  // Where focus goes when the focused button stops doing anything: to the one that takes its place.
  const successors = new Map<Element, HTMLButtonElement[]>([
    [startButton, [pauseButton, resumeButton]],
    [pauseButton, [resumeButton, startButton]],
    [resumeButton, [pauseButton, startButton]],
  ]);
  const inactive = (button: HTMLButtonElement) => button.disabled || button.ariaDisabled === 'true';
  /** The focused button, if it is one of those and does something now. */
  const focusedActiveButton = () => {
    const focused = document.activeElement as HTMLButtonElement | null;
    return focused && successors.has(focused) && !inactive(focused) ? focused : null;
  };
  const handOverFocus = (from: HTMLButtonElement) => {
    successors
      .get(from)!
      .find((button) => !inactive(button))
      ?.focus();
  };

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
    announcer,
  );
  screen.setAttribute('data-drag-region', 'true');
  paintBackground(screen);

  const update = () => {
    const focused = focusedActiveButton();
    setLabel(timer.textToShow);
    setClock(timer.remaining === null ? '00:00' : formatClock(timer.remaining));
    const showCounter = timer.running || timer.isEnd;
    if (showCounter !== counter.childElementCount > 0) counter.replaceChildren(...(showCounter ? counterParts : []));
    setCurrent(String(timer.currentSession));
    setTotal(String(timer.totalSessions));
    // Drawn as a fraction, read as a sentence: one piece of text named by it
    // (the second role for web views that lack the first).
    setAttribute(counter, 'role', showCounter ? 'text img' : null);
    setAttribute(
      counter,
      'aria-label',
      showCounter ? `Session ${timer.currentSession} of ${timer.totalSessions}` : null,
    );
    setStartCaption(timer.isEnd ? 'Restart' : 'Start');
    // Start does nothing while a run is under way; it stays enabled on screen.
    setAttribute(startButton, 'aria-disabled', timer.running ? 'true' : null);
    pauseButton.disabled = !timer.running || timer.paused;
    resumeButton.disabled = !timer.paused;
    for (const field of fields) {
      field.input.disabled = timer.running;
      field.show();
    }
    slider.value = String(timer.volume);
    const percent = Math.round(timer.volume * 100);
    setAttribute(slider, 'aria-valuetext', `${percent} %`);
    setVolumeLabel(`🔊 Volume: ${percent}%`);
    if (focused && inactive(focused)) handOverFocus(focused);
  };

  const announce = (text: string) => {
    announcer.append(h('div', {}, text));
    while (announcer.childElementCount > keptAnnouncements) announcer.firstElementChild!.remove();
  };

  timer.onChange = update;
  timer.onAnnounce = announce;
  update();
  root.replaceChildren(screen);
}
