import { RefreshCw, TriangleAlert } from 'lucide-react';
import { Component, type ErrorInfo, type ReactNode } from 'react';

interface State {
  error: unknown;
}

/** Shows an error screen instead of a view that failed to draw; "화면 복구하기" draws it again. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error ?? new Error('unknown') };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('ZOV_AVODUZ UI ErrorBoundary:', error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const message = error instanceof Error && error.message ? error.message : String(error);
    return (
      <div className="fixed inset-0 z-40 flex items-center justify-center bg-page p-6">
        <div className="w-full max-w-lg rounded-xl border border-rose/30 bg-card p-6">
          <div className="flex items-center gap-3 text-rose-400">
            <TriangleAlert size={22} />
            <h1 className="text-base font-semibold text-ink">화면 처리 중 예기치 않은 오류가 발생했습니다</h1>
          </div>
          <pre className="mt-4 whitespace-pre-wrap break-all rounded-lg bg-page p-3 font-mono text-xs text-rose-300">
            {message}
          </pre>
          <button
            type="button"
            onClick={() => this.setState({ error: null })}
            className="mt-4 inline-flex items-center gap-2 rounded-lg btn-primary px-4 py-2 text-sm font-semibold "
          >
            <RefreshCw size={15} />
            화면 복구하기
          </button>
        </div>
      </div>
    );
  }
}
