// The web view's media source reads a blob-backed file at its very end while
// it works out the format. The blob store refuses a range that starts at the
// end, and when that refusal arrives before the source's next read the element
// fails with MEDIA_ERR_SRC_NOT_SUPPORTED although the file is good: in about
// one load in five of the larger files. A fresh load of the same blob gets
// through, so a start that failed that way loads the source again.

/** How many fresh loads one start may make before its failure stands. */
export const SOURCE_RELOADS = 8;

const MEDIA_ERR_SRC_NOT_SUPPORTED = 4;

export interface ReloadableMedia {
  readonly error: { readonly code: number } | null;
  load(): void;
  play(): Promise<void>;
}

/** Makes the element's play() reload a source that failed to load and start again. */
export function reloadFailedSources(media: ReloadableMedia): void {
  const play = media.play.bind(media);
  const start = (reloadsLeft: number): Promise<void> =>
    play().catch((failure: unknown) => {
      // A start interrupted by pause() leaves no error and stays failed.
      if (reloadsLeft === 0 || media.error?.code !== MEDIA_ERR_SRC_NOT_SUPPORTED) throw failure;
      media.load();
      return start(reloadsLeft - 1);
    });
  media.play = () => start(SOURCE_RELOADS);
}
