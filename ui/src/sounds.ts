// The fireplace loop and the two chimes, with the chimes' 10-second cut-offs.

export interface AudioLike {
  loop: boolean;
  volume: number;
  currentTime: number;
  readonly paused: boolean;
  readonly readyState: number;
  play(): Promise<void>;
  pause(): void;
  load(): void;
}

export const CHIME_CUT_OFF_MS = 10_000;
/** How long a started chime may stand at its start with its data in before its player is made anew. */
export const CHIME_STALL_MS = 1_500;
const HAVE_FUTURE_DATA = 3;

const ignore = () => undefined;

type Timer = ReturnType<typeof setTimeout>;

export class Sounds {
  ambientSound: AudioLike | null = null;
  workEndSound: AudioLike | null = null;
  breakEndSound: AudioLike | null = null;
  workEndTimer: Timer | null = null;
  breakEndTimer: Timer | null = null;

  private volume = 1;
  /** Chimes that a phase end has started; the preparation leaves them sounding. */
  private readonly chimesStarted = new WeakSet<AudioLike>();

  constructor(private readonly createAudio: (path: string) => AudioLike) {}

  setVolume(volume: number): void {
    this.volume = volume;
    for (const sound of [this.ambientSound, this.workEndSound, this.breakEndSound]) {
      if (sound) sound.volume = volume;
    }
  }

  startAmbient(): void {
    this.holdAmbient().play().catch(ignore);
  }

  /** Makes the fireplace sound ready where it stands without playing it. */
  holdAmbient(): AudioLike {
    if (!this.ambientSound) {
      this.ambientSound = this.createAudio('/fireplace.mp3');
      this.ambientSound.loop = true;
    }
    this.ambientSound.volume = this.volume;
    return this.ambientSound;
  }

  stopAmbient(): void {
    if (!this.ambientSound) return;
    this.ambientSound.pause();
    this.ambientSound.currentTime = 0;
  }

  pauseAmbient(): void {
    this.ambientSound?.pause();
  }

  resumeAmbient(): void {
    this.ambientSound?.play().catch(ignore);
  }

  /**
   * Creates fresh chimes and starts and stops each once, so that the web view
   * lets them play later. They are in place at once: a phase end during the
   * preparation plays its chime, which the preparation then leaves sounding.
   */
  async prepareChimes(): Promise<void> {
    const workEnd = this.makeChime('workEnd');
    const breakEnd = this.makeChime('breakEnd');
    await workEnd.play().catch(ignore);
    await breakEnd.play().catch(ignore);
    for (const chime of [workEnd, breakEnd]) {
      if (this.chimesStarted.has(chime)) continue;
      chime.pause();
      chime.currentTime = 0;
    }
  }

  private makeChime(chime: 'workEnd' | 'breakEnd'): AudioLike {
    const sound = this.createAudio(chime === 'workEnd' ? '/work_end.mp3' : '/break_end.mp3');
    sound.volume = this.volume;
    this[`${chime}Sound`] = sound;
    return sound;
  }

  /** Pauses both chimes where they are; their pending cut-offs stay. */
  pauseChimes(): void {
    this.workEndSound?.pause();
    this.breakEndSound?.pause();
  }

  playWorkEnd(): void {
    this.playChime('workEnd', '❌ work end failed', '✅ work_end stopped by timeout');
  }

  playBreakEnd(): void {
    this.playChime('breakEnd', '❌ break end failed', '✅ break_end stopped by timeout');
  }

  // A phase end before any preparation (one heard while a new page asks how
  // the run stands) makes its chime on the spot.
  private playChime(chime: 'workEnd' | 'breakEnd', failedText: string, stoppedText: string): void {
    const sound = this[`${chime}Sound`] ?? this.makeChime(chime);
    this.chimesStarted.add(sound);
    const pending = this[`${chime}Timer`];
    if (pending !== null) clearTimeout(pending);
    this[`${chime}Timer`] = null;
    sound.pause();
    sound.currentTime = 0;
    sound.play().catch((failure: unknown) => console.error(failedText, failure));
    // With a sound server behind it, a rewound chime's player now and then
    // says it plays while it stands still at the start, its data in; made
    // anew once, it sounds.
    setTimeout(() => {
      if (sound.paused || sound.currentTime !== 0 || sound.readyState < HAVE_FUTURE_DATA) return;
      sound.load();
      sound.play().catch((failure: unknown) => console.error(failedText, failure));
    }, CHIME_STALL_MS);
    // The cut-off acts on this object even if a later Start has replaced the chime.
    this[`${chime}Timer`] = setTimeout(() => {
      sound.pause();
      sound.currentTime = 0;
      this[`${chime}Timer`] = null;
      console.log(stoppedText);
    }, CHIME_CUT_OFF_MS);
  }
}
