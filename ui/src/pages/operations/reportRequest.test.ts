import { describe, expect, it } from 'vitest';
import { buildReportRequest, defaultIncludes } from './reportRequest';

describe('report request', () => {
  it('sends the keys in order, without outputPath', () => {
    const request = buildReportRequest('html', defaultIncludes(), 7);
    expect(Object.keys(request)).toEqual([
      'format', 'includeOverview', 'includeLogs', 'includeCleaner', 'includeMemtest', 'includeRepairs', 'logDays',
    ]);
    expect(JSON.stringify(request)).toBe(
      '{"format":"html","includeOverview":true,"includeLogs":true,"includeCleaner":true,"includeMemtest":true,"includeRepairs":true,"logDays":7}',
    );
  });
  it.each([
    ['md for a day with two sections off', 'md', { includeLogs: false, includeRepairs: false }, 1],
    ['html for 30 days, every section off', 'html', { includeOverview: false, includeLogs: false, includeCleaner: false, includeMemtest: false, includeRepairs: false }, 30],
  ] as const)('%s', (_n, format, off, days) => {
    const request = buildReportRequest(format, { ...defaultIncludes(), ...off }, days);
    expect(request.format).toBe(format);
    expect(request.logDays).toBe(days);
    for (const [k, v] of Object.entries(defaultIncludes())) {
      expect(request[k as keyof typeof request]).toBe(k in off ? false : v);
    }
  });
});
