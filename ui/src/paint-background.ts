// The screen's background picture, painted one of two ways. The program marks
// the page when its web view paints without compositing, which draws no
// backdrop filter: there a style sheet of its own paints the blur from
// pictures derived from the fireplace. Elsewhere the picture is the screen's
// inline style, and the page's style sheet names no file.

import flatPaint from './flat-paint.css?inline';

const fireplacePicture = '/fireplace.gif';

export function paintBackground(screen: HTMLElement): void {
  dropPicturesWhileHidden();
  if (document.documentElement.dataset.paint === 'flat') {
    document.head.append(Object.assign(document.createElement('style'), { textContent: flatPaint }));
  } else {
    screen.style.backgroundImage = `url(${fireplacePicture})`;
  }
}

/**
 * A hidden page paints nothing: the root is marked while it is hidden, and
 * the style sheet takes every picture away under that mark, so that the web
 * view can let their decoded frames go. Shown again, the pictures come back.
 */
function dropPicturesWhileHidden(): void {
  const root = document.documentElement;
  const mark = () => root.toggleAttribute('data-page-hidden', document.visibilityState === 'hidden');
  document.addEventListener('visibilitychange', mark);
  mark();
}
