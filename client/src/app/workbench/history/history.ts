import { ChangeDetectionStrategy, Component, computed, inject } from '@angular/core';
import { historyLabel } from './history-reopen';
import { TabRuns } from '../tabs/tab-runs';
import { HistoryState } from './history-state';
import { groupHistory, historyTime, historyTone } from './history-groups';

/** The sidebar's History pane: the user's own recent sends, by day; choosing one reopens it. */
@Component({
  selector: 'app-history',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './history.html',
})
export class HistoryComponent {
  protected readonly runs = inject(TabRuns);
  protected readonly history = inject(HistoryState);
  protected readonly groups = computed(() => groupHistory(this.history.history(), new Date()));
  protected readonly label = historyLabel;
  protected readonly time = historyTime;
  protected readonly tone = historyTone;

  protected methodText(method: string): string {
    return method === 'DELETE' ? 'DEL' : method;
  }
}
