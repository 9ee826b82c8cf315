import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { ConfirmDialog } from './ConfirmDialog';
import { PageHeader } from './PageHeader';
import { Toasts } from './Toasts';

const noop = () => {};

describe('PageHeader', () => {
  it('draws a badge of 0 and leaves out an undefined or empty one', () => {
    const html = renderToStaticMarkup(
      <PageHeader
        title="제목"
        tabs={[
          { id: 'a', label: '가', badge: 0 },
          { id: 'b', label: '나', badge: '' },
          { id: 'c', label: '다' },
          { id: 'd', label: '라', badge: 'v1.4.0', badgeTone: 'emerald' },
        ]}
        activeTab="b"
        onSelectTab={noop}
      />,
    );
    const tab = (id: string) => html.slice(html.lastIndexOf('<button', html.indexOf(`data-tab="${id}"`))).split('</button>')[0];
    expect(tab('a')).toMatch(/<span[^>]*>0<\/span>/);
    expect(tab('b')).not.toContain('<span');
    expect(tab('c')).not.toContain('<span');
    expect(tab('d')).toContain('text-emerald-300');
    expect(tab('b')).toContain('aria-selected="true"');
    expect(tab('a')).toContain('aria-selected="false"');
  });
});

describe('ConfirmDialog', () => {
  it('draws nothing while closed', () => {
    expect(renderToStaticMarkup(<ConfirmDialog open={false} title="t" onConfirm={noop} onCancel={noop} />)).toBe('');
  });

  it('has the default labels, a close button named 닫기 and the detail lines', () => {
    const html = renderToStaticMarkup(
      <ConfirmDialog open title="정리할까요?" description="설명" details={['a (1 MB)', 'b (2 MB)']} onConfirm={noop} onCancel={noop} />,
    );
    expect(html).toContain('aria-label="닫기"');
    expect(html).toContain('>취소</button>');
    expect(html).toContain('계속 진행</button>');
    expect(html.match(/<li[^>]*>([^<]*(<!-- -->)?[^<]*)<\/li>/g)?.map((li) => li.replace(/<[^>]+>/g, ''))).toEqual(['• a (1 MB)', '• b (2 MB)']);
    expect(html).toContain('btn-primary');
    expect(html).not.toContain('btn-danger');
  });

  it('uses rose for the danger style and the given labels', () => {
    const html = renderToStaticMarkup(
      <ConfirmDialog open danger title="종료" confirmLabel="프로세스 종료" cancelLabel="아니요" onConfirm={noop} onCancel={noop} />,
    );
    expect(html).toContain('btn-danger');
    expect(html).toContain('프로세스 종료</button>');
    expect(html).toContain('>아니요</button>');
    expect(html).not.toContain('<ul');
  });
});

describe('Toasts', () => {
  it('shows a backend sentence without Markdown marks and keeps each number with its unit', () => {
    const html = renderToStaticMarkup(
      <Toasts
        toasts={[
          { id: 1, type: 'error', text: '업데이트 매니페스트(JSON) 파싱 실패: missing field `downloadUrl`' },
          { id: 2, type: 'success', text: '테스트 통과 — 오류 0건 (총 1.0 GB 검증 · 256 MB · 4 패스 · 12.3초)' },
        ]}
        onClose={noop}
      />,
    );
    expect(html).not.toContain('`');
    expect(html).toMatch(/missing field <\/span><code[^>]*>downloadUrl<\/code>/);
    expect(html).toContain('1.0\u00a0GB 검증 · 256\u00a0MB · 4 패스');
    expect(html).not.toMatch(/\d (MB|GB)/);
  });
});
