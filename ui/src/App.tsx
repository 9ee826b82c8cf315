import { useEffect, useState } from 'react';
import { APP_VERSION, backendApi, onSettingsChanged, type AppSettings } from './lib/backend';
import { isDesktopHost } from './lib/host';

type Load = { state: 'loading' } | { state: 'loaded'; settings: AppSettings } | { state: 'error'; message: string };

function formatValue(value: unknown): string {
  if (value === null) return '없음';
  if (typeof value === 'boolean') return value ? '켜짐' : '꺼짐';
  return String(value);
}

export default function App() {
  const [load, setLoad] = useState<Load>({ state: 'loading' });
  const desktop = isDesktopHost();

  useEffect(() => {
    let alive = true;
    backendApi
      .getAppSettings()
      .then((settings) => alive && setLoad({ state: 'loaded', settings }))
      .catch((message: string) => alive && setLoad({ state: 'error', message: `설정 불러오기 실패: ${message}` }));
    let stop: (() => void) | undefined;
    if (desktop) {
      onSettingsChanged((event) => {
        if (event.payload) setLoad({ state: 'loaded', settings: event.payload });
      }).then((fn) => {
        if (alive) stop = fn;
        else fn();
      });
    }
    return () => {
      alive = false;
      stop?.();
    };
  }, [desktop]);

  useEffect(() => {
    document.documentElement.dataset.zovState = load.state;
  }, [load.state]);

  return (
    <main className="min-h-screen bg-page p-8 text-gray-100">
      <header className="surface-card mb-6 rounded-xl p-6">
        <h1 className="text-2xl font-bold text-emerald-400">ZOV_AVODUZ</h1>
        <p className="mt-1 text-sm text-gray-400">
          Windows PC 진단 및 유지보수 · v{APP_VERSION} · {desktop ? '데스크톱 앱' : '브라우저 미리보기 모드'}
        </p>
      </header>
      <section className="surface-card rounded-xl p-6" id="settings">
        <h2 className="mb-4 text-lg font-semibold">앱 설정</h2>
        {load.state === 'loading' && <p className="text-gray-400">설정을 불러오는 중…</p>}
        {load.state === 'error' && <p className="text-rose-400">{load.message}</p>}
        {load.state === 'loaded' && (
          <dl className="grid grid-cols-[max-content_1fr] gap-x-6 gap-y-2 text-sm">
            {Object.entries(load.settings).map(([key, value]) => (
              <div key={key} className="contents">
                <dt className="text-gray-400">{key}</dt>
                <dd className="tabular-nums" data-key={key}>
                  {formatValue(value)}
                </dd>
              </div>
            ))}
          </dl>
        )}
      </section>
    </main>
  );
}
