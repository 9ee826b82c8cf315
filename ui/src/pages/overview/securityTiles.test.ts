import { describe, expect, it } from 'vitest';
import type { SecurityPosture } from '../../lib/types';
import { statusChip, postureRows } from '../maintenance/securityRules';
import { securityTiles } from './securityTiles';

const posture = (p: Partial<SecurityPosture>): SecurityPosture => ({
  defenderEnabled: true, realTimeProtection: true, firewallDomain: true, firewallPrivate: true,
  firewallPublic: true, tpmPresent: true, tpmReady: true, ...p,
});
const tiles = (p: SecurityPosture | null) => securityTiles(p).map((t) => `${t.text}/${t.tone}`);

describe('overview security tiles', () => {
  it.each<[string, SecurityPosture | null, string[]]>([
    ['all on', posture({}), ['보호 중/emerald', '활성/emerald']],
    ['no posture yet', null, ['확인 불가/neutral', '확인 불가/neutral']],
    ['nothing read (the posture of a machine without the classes)', posture({
      realTimeProtection: null, firewallPrivate: null, firewallPublic: null,
    }), ['확인 불가/neutral', '확인 불가/neutral']],
    ['real-time protection off', posture({ realTimeProtection: false }), ['비활성/amber', '활성/emerald']],
    ['one firewall profile unread', posture({ firewallPublic: null }), ['보호 중/emerald', '확인 불가/neutral']],
    ['one profile off, the other unread', posture({ firewallPrivate: false, firewallPublic: null }), ['보호 중/emerald', '점검 필요/amber']],
    ['the domain profile alone changes nothing', posture({ firewallDomain: false }), ['보호 중/emerald', '활성/emerald']],
  ])('%s', (_n, p, expected) => {
    expect(tiles(p)).toEqual(expected);
  });

  // The overview and the security tab tell an unknown firewall apart from an off one alike.
  it.each<[string, SecurityPosture | null]>([
    ['no posture', null],
    ['private unread', posture({ firewallPrivate: null })],
    ['private off', posture({ firewallPrivate: false })],
    ['both on', posture({})],
  ])('the firewall reads alike on both pages: %s', (_n, p) => {
    const tab = statusChip(postureRows(p)[2].ok);
    const tile = securityTiles(p)[1];
    expect(tile.text === '확인 불가').toBe(tab.text === '확인 불가');
    expect(tile.tone === 'neutral').toBe(tab.tone === 'neutral');
    expect(tile.tone === 'emerald').toBe(tab.tone === 'emerald');
  });
});
