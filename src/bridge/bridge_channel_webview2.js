// Start-up scripts also run in frames: the bridge is the top document's alone.
if (window !== window.top) return;
const webview = window.chrome.webview;
const postToHost = webview.postMessage.bind(webview);
// Posting has no answer of its own: the native side runs the callback whose
// id the call carries in `answer`.
const send = (message) =>
  new Promise((resolve) => postToHost({...message, answer: transformCallback(resolve, true)}));
