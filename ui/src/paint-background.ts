// The screen's background picture, painted one of two ways. The program marks
// the page when its web view paints without compositing, which draws no
// backdrop filter: there a style sheet of its own paints the blur from
// pictures derived from the fireplace. Elsewhere the picture is the screen's
// inline style, and the page's style sheet names no file.

import flatPaint from './flat-paint.css?inline';

const fireplacePicture = '/fireplace.gif';

export function paintBackground(screen: HTMLElement): void {
  if (document.documentElement.dataset.paint === 'flat') {
    document.head.append(Object.assign(document.createElement('style'), { textContent: flatPaint }));
  } else {
    screen.style.backgroundImage = `url(${fireplacePicture})`;
  }
}
