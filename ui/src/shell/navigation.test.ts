import { describe, expect, it } from 'vitest';
import { initialNavState, resolveNavigation, type NavState } from './navigation';

// A state whose tabs are all off their first values, to see "unchanged".
const moved: NavState = {
  activePage: 'overview',
  diagnosticsTab: 'timeline',
  hardwareTab: 'disks',
  maintenanceTab: 'duplicates',
  operationsTab: 'report',
};

describe('navigate', () => {
  it.each([
    // target, subTab, page, the tab field and its value
    ['overview', undefined, 'overview', null, null],
    ['diagnostics', 'summary', 'diagnostics', 'diagnosticsTab', 'summary'],
    ['diagnostics', 'bogus', 'diagnostics', 'diagnosticsTab', 'timeline'],
    ['diagnostics', undefined, 'diagnostics', 'diagnosticsTab', 'timeline'],
    ['blackbox', 'summary', 'diagnostics', 'diagnosticsTab', 'blackbox'],
    ['logs', undefined, 'diagnostics', 'diagnosticsTab', 'summary'],
    ['logs', 'dumps_ai', 'diagnostics', 'diagnosticsTab', 'dumps_ai'],
    ['logs', 'rules', 'diagnostics', 'diagnosticsTab', 'summary'],
    ['hardware', 'memtest', 'hardware', 'hardwareTab', 'memtest'],
    ['hardware', 'bogus', 'hardware', 'hardwareTab', 'disks'],
    ['monitor', undefined, 'hardware', 'hardwareTab', 'processes'],
    ['monitor', 'disks', 'hardware', 'hardwareTab', 'disks'],
    ['monitor', 'processes', 'hardware', 'hardwareTab', 'processes'],
    ['memtest', undefined, 'hardware', 'hardwareTab', 'memtest'],
    ['maintenance', 'security', 'maintenance', 'maintenanceTab', 'security'],
    ['maintenance', undefined, 'maintenance', 'maintenanceTab', 'duplicates'],
    ['cleaner', undefined, 'maintenance', 'maintenanceTab', 'rules'],
    ['cleaner', 'security', 'maintenance', 'maintenanceTab', 'security'],
    ['cleaner', 'rules', 'maintenance', 'maintenanceTab', 'rules'],
    ['apps', undefined, 'maintenance', 'maintenanceTab', 'security'],
    ['operations', 'updater', 'operations', 'operationsTab', 'updater'],
    ['operations', 'nope', 'operations', 'operationsTab', 'report'],
    ['repair', undefined, 'operations', 'operationsTab', 'repair'],
    ['report', undefined, 'operations', 'operationsTab', 'report'],
    ['automation', undefined, 'operations', 'operationsTab', 'schedule'],
    ['automation', 'updater', 'operations', 'operationsTab', 'updater'],
    ['automation', 'repair', 'operations', 'operationsTab', 'schedule'],
    ['updater', undefined, 'operations', 'operationsTab', 'updater'],
    ['somewhere', 'summary', 'overview', null, null],
    ['', undefined, 'overview', null, null],
  ] as const)('%s / %s → %s', (target, subTab, page, field, value) => {
    const from = { ...moved, activePage: 'hardware' as const };
    const next = resolveNavigation(from, target, subTab);
    expect(next.activePage).toBe(page);
    const expected = { ...from, activePage: page, ...(field ? { [field]: value } : {}) };
    expect(next).toEqual(expected);
  });

  it('starts on the overview with the first tabs', () => {
    expect(initialNavState).toEqual({
      activePage: 'overview',
      diagnosticsTab: 'blackbox',
      hardwareTab: 'processes',
      maintenanceTab: 'rules',
      operationsTab: 'repair',
    });
  });
});
