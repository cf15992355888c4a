const handler = window.webkit.messageHandlers['{{HANDLER_NAME}}'];
const send = handler.postMessage.bind(handler);
