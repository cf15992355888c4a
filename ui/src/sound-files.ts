// The web view's media pipeline cannot load from the page's private scheme,
// so each sound file is fetched once per page and its audio elements play a
// blob URL of it. The same path works in any browser.

import type { AudioLike } from './sounds';
import { reloadFailedSources } from './source-reload';

// The chimes are small and must sound on time, so they are fetched ahead. The
// fireplace file is 20 MB, and its blob copy is held for as long as the page
// lives: it is fetched when a run first needs it, and an idle timer holds none.
export const preloadedPaths = ['/work_end.mp3', '/break_end.mp3'] as const;

export interface SoundFiles {
  /** An audio element for the file; its source is set as soon as the file is at hand. */
  createAudio(path: string): AudioLike;
  /** Starts fetching the chimes so that they are ready before they are first played. */
  preload(): void;
}

/**
 * Holds back a start asked for before the element has its source. The web
 * view aborts a play() made without a source once the source is set, and the
 * element then starts on its own: a load that fails is then told to nobody,
 * is never loaded again, and the sound stays silent. A pause made meanwhile
 * cancels the held start, as it would a pending one.
 */
function startOnceSourceIsSet(audio: HTMLAudioElement, sourceSet: Promise<void>): void {
  const play = audio.play.bind(audio);
  const pause = audio.pause.bind(audio);
  let pauses = 0;
  audio.pause = () => {
    pauses += 1;
    pause();
  };
  audio.play = () => {
    const pausesBefore = pauses;
    return sourceSet.then(() =>
      pauses === pausesBefore
        ? play()
        : Promise.reject(new DOMException('The start was cancelled by a pause.', 'AbortError')),
    );
  };
}

export function blobSoundFiles(fetchFile: typeof fetch = fetch): SoundFiles {
  const pending = new Map<string, Promise<string>>();
  const ready = new Map<string, string>();

  const blobUrl = (path: string) => {
    let url = pending.get(path);
    if (!url) {
      url = fetchFile(path)
        .then((response) => {
          if (!response.ok) throw new Error(`${path}: ${response.status}`);
          return response.arrayBuffer();
        })
        // Typed here so that the player never depends on the served content type.
        .then((bytes) => URL.createObjectURL(new Blob([bytes], { type: 'audio/mpeg' })));
      url.then((u) => ready.set(path, u)).catch(() => pending.delete(path));
      pending.set(path, url);
    }
    return url;
  };

  return {
    createAudio(path) {
      const audio = new Audio();
      reloadFailedSources(audio);
      const url = ready.get(path);
      if (url) {
        audio.src = url;
        return audio;
      }
      // A file that cannot be fetched is left for the element to report.
      const sourceSet = blobUrl(path).then(
        (u) => void (audio.src = u),
        () => void (audio.src = path),
      );
      startOnceSourceIsSet(audio, sourceSet);
      return audio;
    },
    preload() {
      for (const path of preloadedPaths) blobUrl(path).catch(() => undefined);
    },
  };
}
