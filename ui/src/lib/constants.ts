// Values the backend holds too: they change together with it.
export const APP_VERSION = '1.3.1';
export const DEFAULT_UPDATE_SERVER_URL = 'https://updates.zov-avoduz.example/latest.json';
export const DEFAULT_OLLAMA_ENDPOINT = 'http://127.0.0.1:11434';
// The first DNS resolver the network diagnosis probes; its card names it.
export const NET_DIAG_PRIMARY_RESOLVER = '1.1.1.1';
