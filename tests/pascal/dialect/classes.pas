program Classes;
{ TStringList and the XML classes as scripts use them, object lifetime, is/as, events. }
var
  list, other: TStringList;
  strs: TStrings;
  obj: TObject;
  xml: TJvSimpleXml;
  root, item, missing: TJvSimpleXmlElem;
  i, changes: Integer;
  s: string;

procedure Changed(Sender: TObject);
begin
  Inc(changes);
end;

begin
  list := TStringList.Create;
  list.OnChange := Changed;
  list.Add('pear');
  list.Add('Apple');
  list.Insert(0, 'fig');
  WriteLn(list.Count, ' ', list[0], ' ', list.Strings[2], ' ', list.IndexOf('APPLE'), ' ', list.IndexOf('kiwi'));
  list.Sort;
  WriteLn(list.CommaText, ' changes=', changes);
  list.Delete(1);
  list[0] := 'a b';
  WriteLn(list.CommaText);
  list.Text := 'x=1'#13#10'y=2'#10'z';
  WriteLn(list.Count, ' ', list.Values['y'], ' ', list.Names[0], ' [', list.Values['none'], ']');
  list.Values['x'] := '10';
  WriteLn(list.Text = 'x=10'#13#10'y=2'#13#10'z'#13#10);
  other := TStringList.Create;
  other.Sorted := True;
  other.CommaText := 'c,"quoted, item",a';
  WriteLn(other[0], '|', other[1], '|', other[2], ' ', other.Count);
  strs := other;
  WriteLn(strs is TStringList, ' ', list is TStrings, ' ', TObject(list) is TJvSimpleXml);
  obj := strs as TObject;
  WriteLn((obj as TStringList).Count);
  try
    WriteLn(list[99]);
  except
    on E: Exception do WriteLn(E.ClassName, ': ', E.Message);
  end;
  list.Free;
  try
    list.Add('after free');
  except
    on E: Exception do WriteLn('freed: ', E.Message);
  end;
  list := nil;
  try
    WriteLn(list.Count);
  except
    on E: Exception do WriteLn('nil: ', E.Message);
  end;
  WriteLn(Assigned(list), ' ', Assigned(other));
  with TStringList.Create do
  try
    Add('w');
    Add('v');
    Sort;
    WriteLn('with: ', CommaText, ' ', Count, ' ', Strings[0], ' ', ClassName);
  finally
    Free;
  end;

  xml := TJvSimpleXml.Create(nil);
  WriteLn('[', xml.LoadFromString('<games><game id="1"><title>Doom</title></game><game id="2"><title>Myst</title></game></games>'), ']');
  root := xml.Root;
  WriteLn(root.Name, ' ', root.Items.Count);
  for i := 0 to root.Items.Count - 1 do
  begin
    item := root.Items.GetItem(i);
    WriteLn(item.Properties.GetItemNamed('id').Value, ' ', item.Items.GetItemNamed('title').Value, ' ',
      root.GetChildIndex(item), ' ', item.Parent.Name);
  end;
  item := root.Items.Add('game');
  item.Properties.Add('id', '3');
  item.Items.Add('title').Value := 'Zork';
  WriteLn(root.Items.Count, ' ', root.Items.GetItem(2).Items.GetItem(0).Value, ' ', root.Parent = nil);
  root.Items.Delete(0);
  root.Items.GetItem(0).Properties.DeleteNamed('id');
  missing := root.Items.GetItemNamed('nothing');
  WriteLn(Assigned(missing));
  s := xml.SaveToString;
  WriteLn(Pos('<game id="3">', s) > 0, ' ', Pos('Doom', s) = 0);
  WriteLn(xml.LoadFromString('<broken') <> '');
  xml.Free;
  WriteLn(missing.Name);
end.
